#[derive(Tandril)]
enum Inner {
    B = m!(r"s"suffix c"t"),
}
