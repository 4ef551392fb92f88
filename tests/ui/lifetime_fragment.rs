use tandril::Tandril;

// A lifetime passed through a `$l:lifetime` fragment reaches the derive
// inside an invisible group. The derive reads it as the parameter it is, and
// expands; rustc then asks for the lifetime in the impl headers, where
// generic parameters are not carried over.
macro_rules! with_lifetime {
    ($l:lifetime) => {
        #[derive(Tandril)]
        enum Alone<$l> {
            A,
        }
        #[derive(Tandril)]
        enum AfterType<T, $l> {
            B,
        }
        #[derive(Tandril)]
        enum Bounded<$l: 'static> {
            C,
        }
    };
}

with_lifetime!('a);

fn main() {}
