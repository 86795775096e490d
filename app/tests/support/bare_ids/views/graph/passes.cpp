// Command 32936 opens the impact graph.
void Run(unsigned id) {
    if (id == ZEP_ID_IMPACT) Open(QStringLiteral("32936"));
    char name[128];
    list->setObjectName(QStringLiteral("1006"));
    Initialize(this, 1006, false);
    // Begins with the digits 32936 but is a different number, ten times as large.
    const unsigned big = 329360;
    Load(QStringLiteral("<Pane Id=\"32936\" Title=\"\"/>"));
}
