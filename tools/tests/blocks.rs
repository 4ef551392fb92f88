// rustc's derive sees items in every block: function bodies at any depth,
// closures, `const _` and static initialisers, method bodies of impls and
// traits, match arms, loops and a variant's discriminant. Items inside macro
// invocations and macro definitions are seen only once the macro has run,
// and tandril-expand runs no macro, so it shows none of them.
fn t() {
    #[derive(Tandril)]
    enum InBody { A }
    let x = 1;
    if x > 0 {
        loop {
            #[derive(Tandril)]
            enum InLoop { B }
            break;
        }
    } else {
        #[derive(Tandril)]
        enum InElse { C }
    }
    let f = |y: u8| {
        #[derive(Tandril)]
        enum InClosure { D }
        y
    };
    match x {
        _ => {
            #[derive(Tandril)]
            enum InArm { E }
        }
    }
    unsafe {
        #[derive(Tandril)]
        enum InUnsafe { F }
    }
    vec![{
        #[derive(Tandril)]
        enum InMacroCall { Unseen }
    }];
}

const _: () = {
    #[derive(Tandril)]
    enum InConst { G }
};

static S: u8 = {
    #[derive(Tandril)]
    enum InStatic { H }
    1
};

struct T;
impl T {
    fn m(&self) -> impl Fn() {
        #[derive(Tandril)]
        enum InMethod { I }
        || {}
    }
}

trait Tr {
    fn provided() {
        #[derive(Tandril)]
        enum InProvided { J }
    }
}

#[derive(Tandril)]
enum Outer {
    K = {
        #[derive(Tandril)]
        enum InDiscriminant { L }
        0
    },
}

macro_rules! m {
    () => {
        #[derive(Tandril)]
        enum InMacroDefinition { Unseen }
    };
}
m! {
    #[derive(Tandril)]
    enum InMacroArgs { Unseen }
}
