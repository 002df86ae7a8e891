#pragma once

// Shared basics of the toolkit: reference counting, strings, messages.

#include <cstdint>
#include <string>

namespace q7gui
{
	using UTF8String = std::string;
	using UTF8StringPtr = const char*;
	using IdStringPtr = const char*;
	using CCoord = double;

	enum CMessageResult
	{
		kMessageUnknown = 0,
		kMessageNotified
	};

	extern const IdStringPtr kMsgTimer;

	// Reference counted object: the creator holds one reference; remember() adds one,
	// forget() drops one and deletes the object when none is left. GUI thread only.
	class CBaseObject
	{
	public:
		CBaseObject() = default;
		CBaseObject(const CBaseObject&)
			: m_refCount(1)
		{
		}
		CBaseObject& operator=(const CBaseObject&) { return *this; }
		virtual ~CBaseObject() = default;

		void remember() { ++m_refCount; }
		void forget()
		{
			if (--m_refCount == 0)
				delete this;
		}
		int32_t getNbReference() const { return m_refCount; }

		virtual CMessageResult notify(CBaseObject* sender, IdStringPtr message) { return kMessageUnknown; }

	private:
		int32_t m_refCount = 1;
	};

	// Holds one reference for as long as it lives.
	template <typename T> class SharedPointer
	{
	public:
		SharedPointer() = default;
		SharedPointer(T* p, bool remember = true)
			: m_ptr(p)
		{
			if (m_ptr && remember)
				m_ptr->remember();
		}
		SharedPointer(const SharedPointer& o)
			: SharedPointer(o.m_ptr)
		{
		}
		SharedPointer& operator=(const SharedPointer& o)
		{
			reset(o.m_ptr);
			return *this;
		}
		SharedPointer& operator=(T* p)
		{
			reset(p);
			return *this;
		}
		~SharedPointer()
		{
			if (m_ptr)
				m_ptr->forget();
		}
		void reset(T* p = nullptr)
		{
			if (p)
				p->remember();
			if (m_ptr)
				m_ptr->forget();
			m_ptr = p;
		}
		T* get() const { return m_ptr; }
		T* operator->() const { return m_ptr; }
		operator T*() const { return m_ptr; }

	private:
		T* m_ptr = nullptr;
	};
}
