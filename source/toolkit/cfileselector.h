#pragma once

// File dialogs through an external helper program (kdialog or zenity), started with an
// argument vector (never a shell, never a copy of the host's process: helperprocess.h) and read
// back from idle, so the host keeps running while the dialog is open.

#include <functional>
#include <string>
#include <vector>

#include "base.h"

namespace q7gui
{
	class CFrame;

	class CFileExtension
	{
	public:
		CFileExtension(const UTF8String& description, const UTF8String& extension, const UTF8String& mimeType = "", int32_t macType = 0,
			const UTF8String& uti = "")
			: m_description(description)
			, m_extension(extension)
			, m_mimeType(mimeType)
		{
		}
		const UTF8String& getDescription() const { return m_description; }
		// Without the dot, e.g. "syx".
		const UTF8String& getExtension() const { return m_extension; }
		const UTF8String& getMimeType() const { return m_mimeType; }

	private:
		UTF8String m_description;
		UTF8String m_extension;
		UTF8String m_mimeType;
	};

	class CNewFileSelector : public CBaseObject
	{
	public:
		enum Style
		{
			kSelectFile,
			kSelectSaveFile,
			kSelectDirectory
		};
		using CallbackFunc = std::function<void(CNewFileSelector*)>;

		static CNewFileSelector* create(CFrame* parent = nullptr, Style style = kSelectFile);
		~CNewFileSelector() override;

		// Starts the dialog; `callback` runs on the GUI thread (from idle) once the user chose
		// at least one file, and not at all when the dialog is cancelled. False when no
		// helper program could be started (see getErrorMessage()).
		bool run(CallbackFunc&& callback);
		// Same, telling `delegate` with kSelectEndMessage.
		bool run(CBaseObject* delegate);
		// Waits for the dialog; true when a file was chosen.
		bool runModal();

		void setTitle(const UTF8String& title) { m_title = title; }
		void setInitialDirectory(const UTF8String& dir) { m_initialDirectory = dir; }
		void setDefaultSaveName(const UTF8String& name) { m_defaultSaveName = name; }
		void setDefaultExtension(const CFileExtension& ext);
		void addFileExtension(const CFileExtension& ext) { m_extensions.push_back(ext); }
		void setAllowMultiFileSelection(bool state) { m_multiple = state; }

		uint32_t getNumSelectedFiles() const { return uint32_t(m_selected.size()); }
		UTF8StringPtr getSelectedFile(uint32_t index) const { return index < m_selected.size() ? m_selected[index].c_str() : nullptr; }
		const UTF8String& getErrorMessage() const { return m_error; }

		// The helper and its arguments as they would be started (empty when none is found).
		std::vector<std::string> buildCommand() const;

		// Finishes dialogs whose helper has exited; called from the run loop's idle.
		static void processPending();
		// Ends the helpers of the dialogs opened over `frame` (it is closing): they report nothing.
		static void closeDialogsOf(CFrame* frame);
		// Where the helpers are looked for (default "/usr/bin"); for tests.
		static void setHelperDirectory(const std::string& dir);

		static IdStringPtr kSelectEndMessage;

	private:
		CNewFileSelector(CFrame* parent, Style style);
		bool start();
		bool poll(bool wait);
		void finish();

		CFrame* m_frame;
		Style m_style;
		UTF8String m_title;
		UTF8String m_initialDirectory;
		UTF8String m_defaultSaveName;
		std::vector<CFileExtension> m_extensions;
		std::vector<CFileExtension> m_default;
		bool m_multiple = false;
		std::vector<std::string> m_selected;
		UTF8String m_error;
		CallbackFunc m_callback;
		CBaseObject* m_delegate = nullptr;
		int m_pid = -1;
		int m_fd = -1;
		std::string m_output;
	};
}
