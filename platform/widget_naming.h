#pragma once
// A control gets the name its window's design gives it (objectName, by which
// tests and hints find it) and that design's class name (property "gvoClass",
// by which the hints table knows the kind of control). Shared by the windows
// of the workbench and of the results.
#include <QString>
#include <QVariant>

template <class W>
W* named(W* widget, const char* name, const char* gvo_class) {
  widget->setObjectName(QString::fromLatin1(name));
  widget->setProperty("gvoClass", QString::fromLatin1(gvo_class));
  return widget;
}
