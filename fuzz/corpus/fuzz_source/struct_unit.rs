pub(crate) struct Unit;
