// Reacts to notifications by their number: OnZEPNotify2 calls Save for 26 alone, while Send issues
// number 67 through the shared subject.
void View::OnZEPNotify(ZEPNotifyID id, std::any& payload) {
    static const std::set<int> kLocked = {0, ZEP_NOTIFY_FIND};
    switch (static_cast<int>(id)) {
    case ZEP_NOTIFY_FIND: break;
    case 44: {
        if (id == 6) Rebuild();
        break;
    }
    }
}

void View::OnZEPNotify2(ZEPNotifyID id, std::any& payload) {
    const int n = static_cast<int>(id);
    if (n == 26) Save();
}

void View::Send() {
    ZEPSubject::Instance().Notify(ZEPNotifyID(67), payload, target, false, 0);
}
