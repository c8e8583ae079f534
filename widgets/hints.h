#pragma once
// The mouse hints of the windows' controls, kept in the table gvo_explain
// (GVOForm, cName, cType, cHint) of the parameter database.
#include <QString>
#include <string>

class QWidget;

// The class a control is known by in gvo_explain: its property gvoClass, or
// for the common widgets without one TLabel, TEdit, TButton, TCheckBox,
// TComboBox, TDBGrid; "" for anything else.
QString hint_class_of(const QWidget& control);

// For every named control of `form` whose class occurs in the list "TLabel
// TEdit TButton TCheckBox TComboBox TDBCheckBox TDBEdit TDBGrid" (a text
// search, so "Edit" takes part too): the row (form name, class, control
// name) of gvo_explain gives the tooltip, none when the hint is "-" or the
// control's own name; a control without a row gets one whose hint is its
// name, and keeps its tooltip. A control that fails is passed over; without
// the table nothing happens.
void get_hints(const std::string& form_name, QWidget& form);
