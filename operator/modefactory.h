#pragma once

class I18nString;
class Main;
class QString;
class QWidget;

// The operator or service menu screen, shown in `main` and wired to it
// (close, software update). Null when it cannot be built.
QWidget* newOperatorMode(Main* main, bool isServiceMode);

// The software update screen, started on `fwFile`, wired to `main`.
QWidget* newUpdateMode(Main* main, const I18nString& title, const QString& fwFile);
