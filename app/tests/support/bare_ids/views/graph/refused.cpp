// Calls Remove once with 32936 and sends one notification, whatever id is.
void Run(unsigned id) {
    switch (id) {
    case 32936: break;
    }
    for (unsigned c : {32936u}) Remove(c);
    ZEPSubject::Instance().Notify<ZEP_NOTIFY_VIEW_UML_CLASS>(request, 128, false, 0);
}
