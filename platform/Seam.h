#pragma once
// A replaceable program-wide service: the default object unless another
// has been installed (tests install fakes for their life).
template <class I>
class TSeam {
public:
    static I& Get(I& aDefault) { return fInstalled ? *fInstalled : aDefault; }
    // Installs aService (not owned); nullptr restores the default.
    static void Set(I* aService) { fInstalled = aService; }

    // Installs aService for the scope's life and then restores the one before.
    class TScope {
    public:
        explicit TScope(I* aService) : fPrevious(fInstalled) { fInstalled = aService; }
        ~TScope() { fInstalled = fPrevious; }
        TScope(const TScope&) = delete;
        TScope& operator=(const TScope&) = delete;

    private:
        I* fPrevious;
    };

private:
    static inline I* fInstalled = nullptr;
};
