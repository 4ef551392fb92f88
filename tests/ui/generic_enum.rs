use tandril::Tandril;

// Generic parameters are not carried into the generated impl headers, so
// rustc asks for them there.
#[derive(Tandril)]
enum Bucket<const N: usize> {
    Small,
    Large,
}

fn main() {}
