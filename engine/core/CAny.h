#pragma once

// Typed values of the engine's object model: the seventeen value types, the
// type-erased container CAny, the checked extraction any_cast and the typed
// pair SPropertyValue.
//
// This header is used by the engine and by the main program alike and must
// compile on its own: it depends on Qt's value types and nothing else of the
// engine. Not thread-safe beyond what a plain value type is.

#include <QColor>
#include <QGenericMatrix>
#include <QMatrix4x4>
#include <QPointF>
#include <QQuaternion>
#include <QString>
#include <QVector2D>
#include <QVector3D>
#include <QVector4D>
#include <QtGlobal>

#include <cstdlib>
#include <memory>
#include <string>
#include <type_traits>
#include <typeinfo>
#include <utility>

#if defined(__GNUG__)
#include <cxxabi.h>
#endif

namespace Vesk {

// The numbers are what project files store; never renumber.
enum EPropertyType {
    PT_SHORT = 0,
    PT_UNSIGNED_SHORT = 1,
    PT_INT = 2,
    PT_UNSIGNED_INT = 3,
    PT_LONG = 4,
    PT_UNSIGNED_LONG = 5,
    PT_REAL = 6,
    PT_STRING = 7,
    PT_VECTOR2 = 8,
    PT_VECTOR3 = 9,
    PT_VECTOR4 = 10,
    PT_COLOR = 11,
    PT_BOOL = 12,
    PT_QUATERNION = 13,
    PT_MATRIX3 = 14,
    PT_MATRIX4 = 15,
    PT_POINTF = 16,
    PT_COUNT = 17
};

// Qt 5's 3x3 generic matrix. Qt 5 keeps matrix and quaternion components in
// single precision (Qt 4 used double); values keep their type numbers.
using QMatrix3x3 = QGenericMatrix<3, 3, float>;

namespace detail {

template <typename T> struct PropertyTypeOf;
#define VESK_PROPERTY_TYPE(T, N) \
    template <> struct PropertyTypeOf<T> { static constexpr EPropertyType value = N; };
VESK_PROPERTY_TYPE(short, PT_SHORT)
VESK_PROPERTY_TYPE(unsigned short, PT_UNSIGNED_SHORT)
VESK_PROPERTY_TYPE(int, PT_INT)
VESK_PROPERTY_TYPE(unsigned int, PT_UNSIGNED_INT)
VESK_PROPERTY_TYPE(long, PT_LONG)
VESK_PROPERTY_TYPE(unsigned long, PT_UNSIGNED_LONG)
VESK_PROPERTY_TYPE(float, PT_REAL)
VESK_PROPERTY_TYPE(QString, PT_STRING)
VESK_PROPERTY_TYPE(QVector2D, PT_VECTOR2)
VESK_PROPERTY_TYPE(QVector3D, PT_VECTOR3)
VESK_PROPERTY_TYPE(QVector4D, PT_VECTOR4)
VESK_PROPERTY_TYPE(QColor, PT_COLOR)
VESK_PROPERTY_TYPE(bool, PT_BOOL)
VESK_PROPERTY_TYPE(QQuaternion, PT_QUATERNION)
VESK_PROPERTY_TYPE(QMatrix3x3, PT_MATRIX3)
VESK_PROPERTY_TYPE(QMatrix4x4, PT_MATRIX4)
VESK_PROPERTY_TYPE(QPointF, PT_POINTF)
#undef VESK_PROPERTY_TYPE

template <typename T, typename = void> struct IsPropertyValue : std::false_type {};
template <typename T>
struct IsPropertyValue<T, std::void_t<decltype(PropertyTypeOf<T>::value)>> : std::true_type {};

// Readable name of a type as run-time type information gives it.
inline std::string typeDisplayName(const std::type_info& info)
{
#if defined(__GNUG__)
    int status = 0;
    std::unique_ptr<char, void (*)(void*)> demangled(
        abi::__cxa_demangle(info.name(), nullptr, nullptr, &status), std::free);
    if (status == 0 && demangled)
        return demangled.get();
#endif
    return info.name();
}

} // namespace detail

// The number of a value type, at compile time.
template <typename T>
constexpr EPropertyType propertyTypeOf() { return detail::PropertyTypeOf<T>::value; }

// A value of one of the seventeen types, or nothing. Every held value lives
// in a heap holder of its own; copies are deep.
class CAny {
public:
    class CPlaceHolder {
    public:
        virtual ~CPlaceHolder() = default;
        virtual const std::type_info& type() const = 0;
        virtual CPlaceHolder* clone() const = 0;
        virtual const void* valuePtr() const = 0;
    };

    template <typename T>
    class CHolder final : public CPlaceHolder {
        static_assert(detail::IsPropertyValue<T>::value, "not one of the engine's value types");

    public:
        explicit CHolder(const T& value) : m_value(value) {}
        const std::type_info& type() const override { return typeid(T); }
        CPlaceHolder* clone() const override { return new CHolder(m_value); }
        const void* valuePtr() const override { return &m_value; }

    private:
        T m_value;
    };

    CAny() = default;

    template <typename T, typename = std::enable_if_t<detail::IsPropertyValue<T>::value>>
    CAny(const T& value) : m_holder(new CHolder<T>(value)) {}

    CAny(const CAny& other) : m_holder(other.m_holder ? other.m_holder->clone() : nullptr) {}

    CAny& operator=(const CAny& other)
    {
        if (this != &other) {
            CPlaceHolder* copy = other.m_holder ? other.m_holder->clone() : nullptr;
            std::swap(copy, m_holder);
            delete copy;
        }
        return *this;
    }

    virtual ~CAny() { delete m_holder; }

    bool isEmpty() const { return m_holder == nullptr; }
    const std::type_info& type() const { return m_holder ? m_holder->type() : typeid(void); }

    // Address of the held value, or null when empty. For any_cast.
    const void* valuePtr() const { return m_holder ? m_holder->valuePtr() : nullptr; }

private:
    CPlaceHolder* m_holder = nullptr;
};

// Pointer form: the held T when the value holds exactly T, else null. No
// conversion is ever made (an int does not cast to unsigned int or long).
template <typename T>
const T* any_cast(const CAny* value)
{
    static_assert(detail::IsPropertyValue<T>::value, "not one of the engine's value types");
    if (!value || value->isEmpty() || value->type() != typeid(T))
        return nullptr;
    return static_cast<const T*>(value->valuePtr());
}

// Value form: a copy of the held T. A mismatch is reported through Qt's
// warning channel and yields T's default value; it never stops the caller.
template <typename T>
T any_cast(const CAny& value)
{
    if (const T* held = any_cast<T>(&value))
        return *held;
    const std::string message = "Vesk::any_cast:Bad cast from type '"
        + detail::typeDisplayName(value.type()) + "' to '" + detail::typeDisplayName(typeid(T)) + "'";
    qWarning("%s", message.c_str());
    return T();
}

// A value with its type number. The record does not check that the two agree:
// whoever builds one sets both together.
struct SPropertyValue {
    EPropertyType type = PT_STRING;
    CAny value;

    SPropertyValue() = default;
    SPropertyValue(EPropertyType t, const CAny& v) : type(t), value(v) {}
};

// The "init" entry of the value maps that create objects: an empty string.
inline const SPropertyValue EmptyStringValue(PT_STRING, CAny(QString()));

} // namespace Vesk
