/*
 * Builds and queries one menu's item list. Each AddItem overload wraps its arguments in a heap
 * Item and hands it to the pointer overload, which takes ownership and chooses the position. Index
 * lookups go through GetItem, so the enable, check and text helpers do nothing, or return false or
 * "", for an index out of range.
 */
#include "framework/graphics/IPopupMenu.h"

#include <algorithm>
#include <strings.h>

namespace iplug
{
namespace igraphics
{

IPopupMenu::Item::Item(const char* text, int flags, int tag) : mText(text), mFlags(flags), mTag(tag)
{
}

IPopupMenu::Item::Item(const char* text, IPopupMenu* pSubmenu, int tag)
    : mText(text), mFlags(kNoFlags), mTag(tag), mSubmenu(pSubmenu)
{
}

IPopupMenu::IPopupMenu(const char* rootTitle, int prefix, bool multiCheck)
    : mRootTitle(rootTitle), mPrefix(prefix), mCanMultiCheck(multiCheck)
{
}

IPopupMenu::Item* IPopupMenu::AddItem(Item* pItem, int index)
{
    std::unique_ptr<Item> item(pItem);
    size_t position = mItems.size();
    if (index == kAlphabetical)
    {
        // In front of the first item that sorts after the new one, so equal texts keep the
        // order in which they were added.
        position = 0;
        // Equal texts are skipped because `<= 0` keeps moving. Adding "beta" to [Alpha, Beta,
        // Gamma] passes Alpha and Beta and stops at Gamma, so it lands at position 2, after the
        // existing Beta.
        while (position < mItems.size() &&
               strcasecmp(mItems[position]->GetText(), pItem->GetText()) <= 0)
            ++position;
    }
    else if (index != kAppend)
    {
        // With 3 items, index 7 becomes 3 (append) and -5 becomes 0.
        position = static_cast<size_t>(std::max(0, std::min(index, NItems())));
    }
    mItems.insert(mItems.begin() + static_cast<std::ptrdiff_t>(position), std::move(item));
    // The unique_ptr moved into the vector still points at the same object, so this pointer stays
    // valid while the menu holds the item.
    return pItem;
}

IPopupMenu::Item* IPopupMenu::AddItem(const char* text, int index, int itemFlags)
{
    return AddItem(new Item(text, itemFlags), index);
}

IPopupMenu::Item* IPopupMenu::AddItem(const char* text, int index, IPopupMenu* pSubmenu)
{
    return AddItem(new Item(text, pSubmenu), index);
}

IPopupMenu::Item* IPopupMenu::AddItem(const char* text, IPopupMenu* pSubmenu, int index)
{
    return AddItem(new Item(text, pSubmenu), index);
}

IPopupMenu::Item* IPopupMenu::AddSeparator(int index)
{
    return AddItem(new Item("", Item::kSeparator), index);
}

IPopupMenu::Item* IPopupMenu::GetItem(int idx) const
{
    return idx >= 0 && idx < NItems() ? mItems[static_cast<size_t>(idx)].get() : nullptr;
}

const char* IPopupMenu::GetItemText(int idx) const
{
    const Item* item = GetItem(idx);
    return item ? item->GetText() : "";
}

int IPopupMenu::GetItemIndex(const Item* pItem) const
{
    for (int i = 0; i < NItems(); ++i)
    {
        if (mItems[static_cast<size_t>(i)].get() == pItem) return i;
    }
    // Only this menu's direct items are scanned, so an item inside a submenu also gives -1.
    return -1;
}

void IPopupMenu::EnableItem(int idx, bool enabled)
{
    if (Item* item = GetItem(idx)) item->SetEnabled(enabled);
}

void IPopupMenu::CheckItem(int idx, bool checked)
{
    if (Item* item = GetItem(idx)) item->SetChecked(checked);
}

bool IPopupMenu::IsItemChecked(int idx) const
{
    const Item* item = GetItem(idx);
    return item && item->GetChecked();
}

void IPopupMenu::Clear(bool resetEverything)
{
    // Without resetEverything, only the items go; the title, prefix, multi-check flag and chosen
    // index stay.
    if (resetEverything)
    {
        mRootTitle.Set("");
        mPrefix = 0;
        mCanMultiCheck = false;
        mChosenItemIdx = -1;
    }
    // Destroying each Item also destroys the submenu it owns.
    mItems.clear();
}

void IPopupMenu::ResetChosenItems()
{
    mChosenItemIdx = -1;
    for (const auto& item : mItems)
    {
        // Recurses, so every menu in the tree reports -1 afterwards.
        if (IPopupMenu* submenu = item->GetSubmenu()) submenu->ResetChosenItems();
    }
}

void IPopupMenu::GetDisplayText(int idx, WDL_String& text) const
{
    const Item* item = GetItem(idx);
    if (!item)
    {
        text.Set("");
        return;
    }
    // Numbers are 1-based and zero-padded to the mode's width. Index 4 with text "x" gives "5: x",
    // "05: x" or "005: x" for modes 1, 2 and 3; any other mode shows the bare text.
    switch (mPrefix)
    {
    case 1:
        text.SetFormatted(1024, "%d: %s", idx + 1, item->GetText());
        break;
    case 2:
        text.SetFormatted(1024, "%02d: %s", idx + 1, item->GetText());
        break;
    case 3:
        text.SetFormatted(1024, "%03d: %s", idx + 1, item->GetText());
        break;
    default:
        text.Set(item->GetText());
        break;
    }
}

} // namespace igraphics
} // namespace iplug
