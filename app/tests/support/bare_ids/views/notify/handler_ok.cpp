// Kind gives 1 for 3 and After gives 1 for 4, otherwise both give 0; the handler changes no state.
void Forward(ZEPNotifyID id, int target);
int Kind(int k) {
    switch (k) {
    case 3: return 1;
    }
    return 0;
}

// case 10: in a comment
void View::OnZEPNotify(ZEPNotifyID id, std::any& payload) {
    switch (id) {
    case ZEP_NOTIFY_FIND: break;  // not case 10:
    }
    const char* text = "case 10: [x";
    if (node.id == 0 || edge->id != 1) return;
}

int After(int k) {
    switch (k) { case 4: return 1; }
    return 0;
}
