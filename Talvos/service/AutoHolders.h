#pragma once
// Scoped holders of handles and buffers: the value is freed by release()
// when the holder ends (or when release() is called), unless it is the empty
// value.

#include <utility>

template <class T>
class auto_res {
public:
    explicit auto_res(T value, T empty) : m_value(value), m_empty(empty) {}
    virtual ~auto_res() = default;
    auto_res(const auto_res&) = delete;
    auto_res& operator=(const auto_res&) = delete;

    // Frees the held value (the subclass knows how) and holds nothing after.
    virtual void release() = 0;

    T get() const { return m_value; }
    bool valid() const { return m_value != m_empty; }
    // Hands the value over to the caller; nothing is held afterwards.
    T detach() { return std::exchange(m_value, m_empty); }

protected:
    T m_value;
    T m_empty;
};

// A file descriptor (the platform's handle); -1 is empty.
class auto_handle : public auto_res<int> {
public:
    explicit auto_handle(int fd = -1) : auto_res<int>(fd, -1) {}
    ~auto_handle() override { release(); }
    void release() override;
    // Closes the held descriptor and holds fd instead.
    void reset(int fd = -1) {
        release();
        m_value = fd;
    }
};

// A buffer made by new[].
template <class C>
class auto_array : public auto_res<C*> {
public:
    explicit auto_array(C* buffer = nullptr) : auto_res<C*>(buffer, nullptr) {}
    ~auto_array() override { release(); }
    void release() override {
        delete[] this->m_value;
        this->m_value = nullptr;
    }
};

// A loaded module (a handle of CLibrary::Release or dlopen).
class auto_module : public auto_res<void*> {
public:
    explicit auto_module(void* module = nullptr) : auto_res<void*>(module, nullptr) {}
    ~auto_module() override { release(); }
    // Frees the module; a loader failure is ignored here (nothing can be done
    // about it at the end of a scope).
    void release() override;
};
