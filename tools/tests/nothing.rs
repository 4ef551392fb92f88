// No item derives Tandril: nothing is printed, and standard error says so.
#[derive(Debug)]
enum Plain {
    A,
}
