pub(in crate::a) enum G<'a, 'b: 'a, T: ?Sized + Iterator<Item = &'a u8>, const N: usize = { 1 + 2 }, U = Vec<T>>
where
    T: Clone + 'b,
    for<'c> &'c U: Copy,
    [u8; N]: Sized,
{
    #[tandril(alias = "x")]
    X,
    Y,
}
