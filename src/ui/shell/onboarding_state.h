#pragma once

#include <QAbstractListModel>
#include <QCoroTask>
#include <QObject>
#include <QQmlEngine>
#include <QQmlParserStatus>

// The splash screen's wait: three seconds, then the next screen, the introduction while it has not
// been seen ("seenOnboarding"), else the main screen.
class SplashScreenState
    : public QObject
    , public QQmlParserStatus {
    Q_OBJECT
    Q_INTERFACES(QQmlParserStatus)
    QML_ELEMENT

    Q_PROPERTY(int durationMs READ durationMs WRITE setDurationMs NOTIFY durationMsChanged)

public:
    explicit SplashScreenState(QObject *parent = nullptr);

    void classBegin() override { }
    void componentComplete() override { }

    int durationMs() const { return m_durationMs; }
    // The logo is on screen: the time counts from now (once).
    Q_INVOKABLE void start();
    void setDurationMs(int ms);

    // Waits, reads the preference and tells the screen where to go. A preferences store that
    // cannot be read goes on to the main screen with one console line; the introduction then
    // shows at the next start that can read it.
    QCoro::Task<void> _run();

signals:
    void durationMsChanged();
    void finished(bool showOnboarding);

private:
    int m_durationMs = 3000;
    bool m_started = false;
};

// One page of the introduction.
struct OnboardingData {
    QString title;
    QString description;
    QString icon;  // the icon's name in AppIcon
    QString image; // the image asset's address
};

class OnboardingPagesModel : public QAbstractListModel {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Owned by OnboardingPageState")

public:
    enum Role { TitleRole = Qt::UserRole + 1, DescriptionRole, IconRole, ImageRole };

    explicit OnboardingPagesModel(QObject *parent = nullptr);
    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

    static const QList<OnboardingData> &pages();
};

// The four-page introduction: the current page and leaving it for good.
class OnboardingPageState : public QObject {
    Q_OBJECT
    QML_ELEMENT

    Q_PROPERTY(OnboardingPagesModel *pages READ pages CONSTANT)
    Q_PROPERTY(int pageCount READ pageCount CONSTANT)
    Q_PROPERTY(int currentPage READ currentPage WRITE setCurrentPage NOTIFY currentPageChanged)
    Q_PROPERTY(bool lastPage READ lastPage NOTIFY currentPageChanged)
    Q_PROPERTY(bool mobile READ mobile CONSTANT)

public:
    explicit OnboardingPageState(QObject *parent = nullptr);

    OnboardingPagesModel *pages() const { return m_pages; }
    int pageCount() const;
    int currentPage() const { return _currentPage; }
    void setCurrentPage(int page);
    bool lastPage() const { return _currentPage == pageCount() - 1; }
    bool mobile() const;

    // "Skip", the tick on the last page, Escape: stores "seenOnboarding" and leaves, on phones
    // after the "Important Note". A store that cannot be written still leaves (one console line);
    // the introduction shows again at the next start.
    Q_INVOKABLE void completeOnboarding();
    QCoro::Task<void> _completeOnboarding();

signals:
    void currentPageChanged();
    void importantNoteRequested();
    void finished();

private:
    OnboardingPagesModel *m_pages;
    int _currentPage = 0;
    bool m_completing = false;
};
