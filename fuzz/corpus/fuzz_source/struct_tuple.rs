struct Tuple(pub u8, String);
