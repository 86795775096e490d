// Hands command 32936 straight to the view, with no menu opened here.
TEST(Menu, Impact) { view->RunMenuCommand(32936); }
