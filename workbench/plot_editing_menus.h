#pragma once
// The entries of the plot workbench's tree menu that add and delete plots
// and data sets ("add a new plot", "delete active plot", "delete this plot",
// "create a new folder", "delete folder"), with their questions, and the copy
// of the active plot's data onto another plot by drag and drop.
#include <string>

class QTreeWidgetItem;
class Trange_select;

// Each asks first where the action deletes, shows a database error and
// leaves the tree rebuilt on what the database holds.
void add_new_plot(Trange_select& w, QTreeWidgetItem* plots_group);
void delete_active_plot(Trange_select& w);
void create_new_folder(Trange_select& w);
void delete_folder(Trange_select& w, QTreeWidgetItem* data_set);

// Drag and drop: a drag starts only on the active plot; a drop onto another
// plot copies what the active tab shows ("Basic-Info": the site data;
// "Management": the measures, appended; "Experimental Values": the measured
// values, appended) and says "<n> records transfered". Anything else does
// nothing. Returns the number of rows copied, -1 when nothing was copied.
bool start_plot_drag(Trange_select& w, QTreeWidgetItem* node);
int drop_on_plot(Trange_select& w, QTreeWidgetItem* target);

// The copy a drop makes, from the plot the drag started on onto `target`
// (a plot node); the number of rows written, -1 when nothing was copied.
enum class plot_copy { site_data, management, measured_values };
int copy_to_plot(Trange_select& w, plot_copy what, QTreeWidgetItem* target);

// Registers the menu entries and the tree's drag and drop.
void connect_plot_editing_menus();

inline constexpr const char* confirm_delete_caption = "Confirm Delete";
inline constexpr const char* records_transferred_text = " records transfered";
