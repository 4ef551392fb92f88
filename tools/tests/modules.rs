// Items are found at any depth of inline modules, in source order.
#![allow(dead_code)]

mod outer {
    #[derive(tandril::Tandril)]
    enum First {
        A,
    }

    pub(crate) mod inner {
        const LIMIT: bool = 1 < 2;

        #[derive(Clone, tandril::Tandril)]
        pub enum Second {
            B(),
            C {},
        }

        fn skipped() -> Vec<u8> {
            #[derive(Tandril)]
            enum InsideAFunction {
                X,
            }
            Vec::new()
        }
    }
}

#[derive(Debug)]
struct NotDerived;

#[derive(Tandril)]
enum Third {}
