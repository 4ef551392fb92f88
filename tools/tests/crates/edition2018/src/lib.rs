// Valid on 2018 only: `k#x` is three tokens there.
mod old;

#[derive(Tandril)]
enum Top {
    A = m!(k#x),
}
