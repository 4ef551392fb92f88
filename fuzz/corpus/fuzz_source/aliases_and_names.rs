/// Colours the lamp can show.
#[derive(Debug, Clone)]
pub enum Color {
    /// The warm one.
    #[tandril(alias = "crimson", alias = "scarlet")]
    Red,
    #[tandril(name = "verde")]
    #[tandril(alias = "lime", name = "green")]
    Green,
    #[tandril[alias = "navy"]]
    #[tandril{alias = "azure",}]
    Blue,
    #[tandril(rename = "ignored", alias = "teal")]
    Cyan,
}
