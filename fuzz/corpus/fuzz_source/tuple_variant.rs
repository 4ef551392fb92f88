enum Fields {
    Unit,
    Tuple(u8),
    Named { a: u8 },
}
