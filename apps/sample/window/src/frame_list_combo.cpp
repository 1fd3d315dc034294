// GTK's combo box updates its popup for every row added to or removed from
// the model it shows, which costs more with every row. Here the numbers go
// into a new model that nothing watches, and the box takes it in one step;
// clearing swaps in an empty model the same way. How many rows there are at
// most is frame_list_rows.hpp's choice.
#include "frame_list_combo.hpp"

#include <vector>

#include <wx/arrstr.h>

#include "frame_list_rows.hpp"

#ifdef __WXGTK__
#include <gtk/gtk.h>

namespace {

// A new, empty list store with the columns of the box's own, or null.
GtkListStore* emptyStoreLike(GtkComboBox* box)
{
    GtkTreeModel* model = gtk_combo_box_get_model(box);
    if (model == nullptr || !GTK_IS_LIST_STORE(model))
        return nullptr;
    const int columns = gtk_tree_model_get_n_columns(model);
    std::vector<GType> types(static_cast<size_t>(columns));
    for (int c = 0; c < columns; ++c)
        types[static_cast<size_t>(c)] = gtk_tree_model_get_column_type(model, c);
    return gtk_list_store_newv(columns, types.data());
}

// The box shows store from now on; the box holds the only reference.
void showStore(GtkComboBox* box, GtkListStore* store)
{
    gtk_combo_box_set_model(box, GTK_TREE_MODEL(store));
    g_object_unref(store);
}

}  // namespace
#endif

void FrameListCombo::SetFrameNumbers(int count)
{
    Clear();
    const std::vector<int> rows = FrameListNumbers(count);
    if (rows.empty())
        return;
#ifdef __WXGTK__
    GtkComboBox* box = GTK_COMBO_BOX(m_widget);
    if (GtkListStore* store = emptyStoreLike(box)) {
        char text[16];
        for (const int number : rows) {
            g_snprintf(text, sizeof text, "%d", number);
            gtk_list_store_insert_with_values(store, nullptr, -1, m_stringCellIndex, text, -1);
        }
        showStore(box, store);
        // The base class keeps one client-data slot per entry.
        m_clientData.SetCount(rows.size(), nullptr);
        InvalidateBestSize();
        return;
    }
#endif
    wxArrayString numbers;
    numbers.reserve(rows.size());
    for (const int number : rows)
        numbers.Add(wxString::Format("%d", number));
    Append(numbers);
}

void FrameListCombo::DoClear()
{
#ifdef __WXGTK__
    GtkComboBox* box = GTK_COMBO_BOX(m_widget);
    if (GtkListStore* store = emptyStoreLike(box))
        showStore(box, store);
#endif
    wxComboBox::DoClear();
}
