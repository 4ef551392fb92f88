// --whole-file takes out what imports from the crate, whatever its form,
// and a derive named as it was imported expands: the output compiles and
// behaves without the crate.
#[macro_use]
extern crate tandril;
extern crate tandril as renamed;
use tandril::Tandril as Values;

#[derive(Values, Debug)]
enum Named {
    One,
}

#[derive(renamed::Tandril)]
enum Pathed {
    Two,
}

mod braced {
    use tandril::{Tandril};

    #[derive(Tandril)]
    pub enum Braced {
        Three,
    }
}

mod shared {
    use {std::fmt::Write as _, tandril::Tandril};

    #[derive(Tandril)]
    pub enum Shared {
        Four,
    }

    pub fn written(e: Shared) -> String {
        let mut text = String::new();
        write!(text, "{e}").unwrap();
        text
    }
}

mod reexported {
    #[allow(unused_imports)]
    #[cfg(all())]
    pub(crate) use ::tandril::Tandril;
    pub use tandril::Tandril as Again;
    // A derive and a type may share a name: they are in different namespaces.

    #[derive(Tandril)]
    pub enum Once {
        Five,
    }

    #[derive(Again)]
    pub enum Again {
        Seven,
    }
}

mod aliased {
    use ::{std::fmt::Display, tandril::Tandril as Local};

    #[derive(Local)]
    pub enum Inner {
        Six,
    }

    pub fn shown<T: Display>(t: T) -> String {
        format!("{t}")
    }
}

// Inside a macro nothing is an import until it runs.
#[allow(unused_macros)]
macro_rules! later {
    () => {
        use tandril::Tandril;
    };
}

fn main() {
    println!("{} {} {}", Named::One, Pathed::Two, braced::Braced::Three);
    println!("{} {}", shared::written(shared::Shared::Four), aliased::shown(aliased::Inner::Six));
    println!("{:?}", "one".parse::<Named>());
}
