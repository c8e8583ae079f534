/*
 * Fills a dialog with the version text and a constant table of notes when it is built, and keeps
 * that one dialog for later openings, so the texts are read once per window.
 */
#include "workbench/development_info.h"

#include <QDialogButtonBox>
#include <QListWidget>
#include <QVBoxLayout>

#include "workbench/main_window.h"
#include "command_line/version.h"

// A QPointer turns null by itself when the window is destroyed, for instance together with its
// parent, so the test in open_development_info never sees a dangling pointer.
QPointer<Tfrm_devinf> frm_devinf;

namespace {

constexpr const char* notes[] = {
    "daily process model of carbon and nitrogen turnover in agricultural soils",
    "soil water by the capacity model or the Darcy flux model; soil temperature",
    "turnover of organic matter and mineral nitrogen, optionally with the pore-space submodel VESK",
    "crops: standard crop, transpiration-coefficient crop, catch crop, sugar beet, winter wheat, "
    "grassland and forest",
    "management: sowing, harvest, tillage, mineral and organic fertilisation, irrigation",
    "weather from daily climate tables or from the stochastic weather generator",
    "parameter database in SQLite",
    "runs from the windows or headless from the command line with GO",
    "results in result tables of the parameter database, status catalogues and message files",
};

}  // namespace

Tfrm_devinf::Tfrm_devinf(QWidget* parent) : QDialog(parent) {
  setObjectName("frm_devinf");
  setProperty("gvoClass", "Tfrm_devinf");
  setWindowTitle("INFORMATION about model development");
  ListBox1 = new QListWidget(this);
  ListBox1->setObjectName("ListBox1");
  ListBox1->setProperty("gvoClass", "TListBox");
  ListBox1->addItem(QString::fromStdString("Version: " + TDsInformation().GetThisExeVersion()));
  for (const char* note : notes) ListBox1->addItem(QString::fromUtf8(note));
  ListBox1->setWordWrap(true);
  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Close, this);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(ListBox1, 1);
  layout->addWidget(buttons);
  resize(640, 320);
  // The Close button has the reject role, so a click arrives as `rejected`; the dialog is then
  // hidden, not deleted.
  connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
}

void open_development_info() {
  if (!frm_devinf) frm_devinf = new Tfrm_devinf(gvo_UIF);
  frm_devinf->show();
  // show() alone does nothing for a window that is already visible behind others, so it is raised
  // and activated too.
  frm_devinf->raise();
  frm_devinf->activateWindow();
}
