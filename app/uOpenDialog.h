// The form's file-open dialog: keeps its file name and selected filter
// between openings, like the dialog component the form was designed with.
#pragma once

#include <QString>

class QWidget;

class TOpenDialog {
public:
    explicit TOpenDialog(QWidget *owner);

    // Filter in the "description|pattern|description|pattern" form.
    QString Filter;
    // 1-based index of the selected filter entry.
    int FilterIndex = 1;
    QString DefaultExt;
    QString FileName;

    // Shows the modal dialog; true when the user confirmed an existing file.
    // A cancelled dialog changes neither FileName nor FilterIndex.
    bool Execute();

private:
    QWidget *FOwner;
};

// Object name of the dialog while it is open, so tests can find it.
inline constexpr const char *cOpenDialogName = "OpenDialog1";
