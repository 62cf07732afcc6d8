#pragma once

#include "framework/WDL_String.h"

#include <memory>
#include <vector>

namespace iplug
{
namespace igraphics
{

// A menu description that the platform shows as a popup: items with flags, optional nested
// submenus, and after a choice the index of the chosen item.
//
// Threads: UI thread.
class IPopupMenu
{
public:
    // One entry of a menu. A separator is an item with empty text and the separator flag; an
    // item that carries a submenu opens it.
    class Item
    {
    public:
        enum Flags
        {
            kNoFlags = 0,
            kDisabled = 1 << 0,
            kTitle = 1 << 1,
            kChecked = 1 << 2,
            kSeparator = 1 << 3,
        };

        explicit Item(const char* text, int flags = kNoFlags, int tag = -1);
        // Takes ownership of the submenu.
        Item(const char* text, IPopupMenu* pSubmenu, int tag = -1);
        Item(const Item&) = delete;
        Item& operator=(const Item&) = delete;

        void SetText(const char* text) { mText.Set(text); }
        const char* GetText() const { return mText.Get(); }
        int GetFlags() const { return mFlags; }
        void SetFlags(int flags) { mFlags = flags; }
        int GetTag() const { return mTag; }
        void SetTag(int tag) { mTag = tag; }

        bool GetEnabled() const { return (mFlags & kDisabled) == 0; }
        bool GetChecked() const { return (mFlags & kChecked) != 0; }
        bool GetIsTitle() const { return (mFlags & kTitle) != 0; }
        bool GetIsSeparator() const { return (mFlags & kSeparator) != 0; }
        void SetEnabled(bool enabled) { SetFlag(kDisabled, !enabled); }
        void SetChecked(bool checked) { SetFlag(kChecked, checked); }

        IPopupMenu* GetSubmenu() const { return mSubmenu.get(); }
        // Takes ownership; a submenu already held is destroyed.
        void SetSubmenu(IPopupMenu* pSubmenu) { mSubmenu.reset(pSubmenu); }

    private:
        void SetFlag(int flag, bool on) { mFlags = on ? (mFlags | flag) : (mFlags & ~flag); }

        WDL_String mText;
        int mFlags;
        int mTag;
        std::unique_ptr<IPopupMenu> mSubmenu;
    };

    // Special insertion indices of AddItem.
    static constexpr int kAppend = -1;
    static constexpr int kAlphabetical = -2;

    explicit IPopupMenu(const char* rootTitle = "", int prefix = 0, bool multiCheck = false);
    IPopupMenu(const IPopupMenu&) = delete;
    IPopupMenu& operator=(const IPopupMenu&) = delete;

    // Adds an item (owned) at `index`: kAppend (-1) appends, kAlphabetical (-2) inserts in
    // case-insensitive alphabetical order, any other index inserts there, clamped to the list.
    // Returns the item.
    Item* AddItem(Item* pItem, int index = kAppend);
    Item* AddItem(const char* text, int index = kAppend, int itemFlags = Item::kNoFlags);
    Item* AddItem(const char* text, int index, IPopupMenu* pSubmenu);
    Item* AddItem(const char* text, IPopupMenu* pSubmenu, int index = kAppend);
    Item* AddSeparator(int index = kAppend);

    int NItems() const { return static_cast<int>(mItems.size()); }
    Item* GetItem(int idx) const;
    const char* GetItemText(int idx) const;
    // The index of `pItem` in this menu, or -1.
    int GetItemIndex(const Item* pItem) const;

    void EnableItem(int idx, bool enabled);
    void CheckItem(int idx, bool checked);
    bool IsItemChecked(int idx) const;

    // Removes every item (and submenu); with `resetEverything` also the title, prefix mode,
    // multi-check flag and chosen index.
    void Clear(bool resetEverything = true);

    // The choice the user made, -1 before a choice.
    void SetChosenItemIdx(int idx) { mChosenItemIdx = idx; }
    int GetChosenItemIdx() const { return mChosenItemIdx; }
    Item* GetChosenItem() const { return GetItem(mChosenItemIdx); }
    // Resets the chosen index of this menu and of every submenu below it.
    void ResetChosenItems();

    void SetRootTitle(const char* title) { mRootTitle.Set(title); }
    const char* GetRootTitle() const { return mRootTitle.Get(); }
    // Number prefix mode: 0 none, 1 "1: ", 2 "01: ", 3 "001: ".
    void SetPrefix(int prefix) { mPrefix = prefix; }
    int GetPrefix() const { return mPrefix; }
    void SetMultiCheck(bool multiCheck) { mCanMultiCheck = multiCheck; }
    bool GetMultiCheck() const { return mCanMultiCheck; }

    // The text the platform shows for item `idx`: its text behind the number prefix.
    void GetDisplayText(int idx, WDL_String& text) const;

private:
    WDL_String mRootTitle;
    int mPrefix;
    bool mCanMultiCheck;
    int mChosenItemIdx = -1;
    std::vector<std::unique_ptr<Item>> mItems;
};

} // namespace igraphics
} // namespace iplug
