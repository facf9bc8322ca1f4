#include "ViewModels/ViewModelBase.h"

#include <QMetaMethod>

namespace Velmora::ViewModels {

ViewModelBase::ViewModelBase(QObject* parent)
    : QObject(parent)
{
}

ViewModelBase::~ViewModelBase() = default;

// The generic notifications build a text per call, so they are raised only when someone listens.
void ViewModelBase::OnPropertyChanging(const char* propertyName)
{
    static const QMetaMethod signal = QMetaMethod::fromSignal(&ViewModelBase::PropertyChanging);
    if (isSignalConnected(signal))
        Q_EMIT PropertyChanging(QString::fromLatin1(propertyName));
}

void ViewModelBase::OnPropertyChanged(const char* propertyName)
{
    static const QMetaMethod signal = QMetaMethod::fromSignal(&ViewModelBase::PropertyChanged);
    if (isSignalConnected(signal))
        Q_EMIT PropertyChanged(QString::fromLatin1(propertyName));
}

} // namespace Velmora::ViewModels
