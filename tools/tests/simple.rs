use tandril::Tandril;

/// The enum's own docs are not read.
#[derive(Debug, Tandril, Clone)]
#[derive(PartialEq)]
pub enum Level {
    Low,
    /// Describe B
    #[tandril(alias = "mid")]
    Medium,
    /// First line
    /// Second line
    #[tandril(name = "top")]
    High,
}
