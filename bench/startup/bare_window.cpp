// The yardstick for the start-up benchmark: a plain Qt Widgets window of the
// harness's size with the same kinds of child widgets (two panels, a list, a
// memo, five buttons) and none of our libraries. Its time to the first map is
// what Qt, X and the dynamic loader cost by themselves.
#include <QApplication>
#include <QFrame>
#include <QHBoxLayout>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QWidget>

namespace {

QFrame *addPanel(QWidget &window, QHBoxLayout &layout) {
    auto *panel = new QFrame(&window);
    panel->setFrameStyle(QFrame::Panel | QFrame::Raised);
    layout.addWidget(panel);
    return panel;
}

void addButton(QWidget &panel, const QString &text, int x, int y) {
    auto *button = new QPushButton(text, &panel);
    button->setGeometry(x, y, 75, 25);
    button->setAutoDefault(false);
}

// The right panel as the harness lays it out, with the demo's three records.
void fillControls(QFrame &panel) {
    panel.setFixedWidth(386);
    addButton(panel, QStringLiteral("Lade..."), 23, 11);
    addButton(panel, QStringLiteral("Mailing..."), 144, 11);
    addButton(panel, QStringLiteral("Editor aus"), 305, 11);
    addButton(panel, QStringLiteral("Update"), 23, 217);
    addButton(panel, QStringLiteral("Mail..."), 152, 217);

    auto *list = new QListWidget(&panel);
    list->setGeometry(23, 42, 354, 169);
    list->addItems({QStringLiteral("Zorez"), QString(), QStringLiteral("Musterfrau")});

    auto *memo = new QPlainTextEdit(&panel);
    memo->setGeometry(23, 248, 354, 172);
    memo->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    memo->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    memo->setPlainText(QStringLiteral("Anrede=Sehr geehrter Herr|Name=Zorez\n"
                                      "Anrede=Sehr geehrte Damen und Herren|Name=\n"
                                      "Anrede=Hallo Frau|Name=Musterfrau"));
}

} // namespace

int main(int argc, char *argv[]) {
    QApplication app(argc, argv);
    QWidget window;
    window.setWindowTitle(QStringLiteral("Startup bench: bare window"));
    window.setFont(QFont(QStringLiteral("Segoe UI"), 9));
    window.resize(1264, 701);
    auto *layout = new QHBoxLayout(&window);
    layout->setSpacing(0);
    layout->setContentsMargins(0, 0, 0, 0);
    addPanel(window, *layout);
    fillControls(*addPanel(window, *layout));
    window.show();
    return QApplication::exec();
}
