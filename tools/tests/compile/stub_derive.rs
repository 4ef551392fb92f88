// A derive that generates nothing, to compile a crate as it stands while
// tandril-expand's printed expansion supplies what the derive would.
extern crate proc_macro;
use proc_macro::TokenStream;

#[proc_macro_derive(Tandril, attributes(tandril))]
pub fn tandril(_: TokenStream) -> TokenStream {
    TokenStream::new()
}
