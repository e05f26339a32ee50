#pragma once
// A partner that a part works with through an interface: the window or
// service that offers it once that has joined, else the interface's null
// object, which gives the "nothing there" answers. An interface I names its
// null object with a static I& Null().
template <class I>
class TPartner {
public:
    TPartner() = default;
    explicit TPartner(I* aPartner) { Join(aPartner); }
    TPartner(const TPartner&) = delete;
    TPartner& operator=(const TPartner&) = delete;

    // Null leaves the null object in place.
    void Join(I* aPartner) { fPartner = aPartner ? aPartner : &I::Null(); }
    // Only the partner that joined last leaves.
    void Leave(const I* aPartner)
    {
        if (fPartner == aPartner)
            fPartner = &I::Null();
    }
    bool Joined() const { return fPartner != &I::Null(); }

    I& operator*() const { return *fPartner; }
    I* operator->() const { return fPartner; }

    // A place where no partner ever joins.
    static const TPartner& None()
    {
        static const TPartner none;
        return none;
    }

private:
    I* fPartner = &I::Null();
};
