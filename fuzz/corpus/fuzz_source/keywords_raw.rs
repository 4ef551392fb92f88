pub enum r#enum {
    r#match,
    r#type,
    r#Err,
    Self_,
    _Underscore,
    Ok,
    Err,
}
