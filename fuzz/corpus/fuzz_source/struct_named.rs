#[tandril(alias = "s")]
pub struct Named<T> where T: Copy {
    pub a: u8,
    b: T,
}
