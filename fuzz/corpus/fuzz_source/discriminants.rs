#[repr(u8)]
enum D {
    A = 1,
    B = 1 << 2 | 3,
    C = (5 as u8) >> 1,
    E = { let x = 2; x * 3 },
    F = i32::MAX as u8,
    G = <u8 as Default>::default(),
    H = [1, 2][0],
    I = if true { 8 } else { 9 },
    J = (|x: u8| x)(10),
    K = Vec::<u8>::new().len() as u8 + 11,
    L = 'a' as u8,
}
