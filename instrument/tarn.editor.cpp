// The instance's side of the editor: its state and the hand-over to the UI thread.
#include "instrument/tarn.h"

#include <atomic>

namespace
{

std::atomic<TARN::EditorInstaller> gEditorInstaller{nullptr};

static_assert(std::atomic<std::thread::id>::is_always_lock_free,
              "the audio thread asks which thread it is on without a lock");

} // namespace

void TARN::setEditorInstaller(EditorInstaller installer)
{
    gEditorInstaller.store(installer);
}

void TARN::createGraphics()
{
    if (EditorInstaller installer = gEditorInstaller.load()) installer(*this);
}

void TARN::attachEditorView(std::unique_ptr<EditorView> view)
{
    mEditorView = std::move(view);
    mEditorThread.store(mEditorView ? std::this_thread::get_id() : std::thread::id());
}

// The view while the calling thread is the one that opened it, else nullptr: every other
// thread only leaves requests.
EditorView* TARN::viewOnThisThread() const
{
    if (mEditorThread.load() != std::this_thread::get_id()) return nullptr;
    return mEditorView && mEditorView->isOpen() ? mEditorView.get() : nullptr;
}

// The open view on the editor's thread; on any other thread `request` is left for the idle
// timer and the answer is nullptr.
EditorView* TARN::viewOrRequest(std::atomic<bool>& request)
{
    if (mEditorThread.load() == std::this_thread::get_id()) return viewOnThisThread();
    request.store(true);
    return nullptr;
}

void TARN::refreshUI()
{
    if (EditorView* view = viewOrRequest(mRefreshUIRequested)) view->refresh();
}

void TARN::setEditMode(bool on)
{
    mEditMode.store(on ? 1 : 0);
    if (EditorView* view = viewOrRequest(mRelayoutRequested)) view->showEditMode(on);
}

void TARN::resizeUI(float scale)
{
    if (!(scale > 0.f)) return; // 0, negative and NaN
    setEditorScale(scale);
    if (EditorView* view = viewOrRequest(mRelayoutRequested)) view->resize(isEditMode(), scale);
}

void TARN::resizeUI(GUI::GUISize size)
{
    resizeUI(GUI::scaleOf(size));
}

void TARN::OnUIClose()
{
    // The panel refers to controls that die with the graphics context right after this.
    attachEditorView(nullptr);
    Synth::OnUIClose();
}

void TARN::OnIdle()
{
    Synth::OnIdle();
    // Requests left by other threads; with no editor open there is nothing to bring in line.
    const bool relayout = mRelayoutRequested.exchange(false);
    const bool refresh = mRefreshUIRequested.exchange(false);
    EditorView* view = viewOnThisThread();
    if (!view) return;
    if (relayout)
        view->showEditMode(isEditMode()); // ends with a refresh
    else if (refresh)
        view->refresh();
}
