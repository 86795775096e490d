// Written by a tool that knows no names.
void Table() {
    Add(32936);
}
