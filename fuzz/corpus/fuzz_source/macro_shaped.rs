#[doc = r" Made by a macro."]
#[allow(dead_code)]
pub enum FromMacro {
    #[doc = r" first"]
    #[tandril(alias = "one")]
    First = 1,
    #[cfg_attr(all(), tandril(alias = "two"))]
    Second,
}
