// HSV planes of a frame: BGR to 8-bit HSV, then to floats, then split, so that
// the histograms see exactly the integer values of the 8-bit conversion.
#include "hsv_planes.h"

#include <opencv2/imgproc.hpp>

namespace qv {

void HsvPlanes::Make(cv::Size size)
{
    if (hsv8_.size() == size && !hsv8_.empty())
        return;
    Release();
    hsv8_.create(size, CV_8UC3);
    hsvFloat_.create(size, CV_32FC3);
    for (cv::Mat& plane : planes_)
        plane.create(size, CV_32FC1);
}

void HsvPlanes::Release()
{
    for (cv::Mat& plane : planes_)
        plane.release();
    hsvFloat_.release();
    hsv8_.release();
}

void HsvPlanes::Fill(const cv::Mat& bgr)
{
    CV_Assert(bgr.type() == CV_8UC3 && bgr.size() == hsv8_.size());
    cv::cvtColor(bgr, hsv8_, cv::COLOR_BGR2HSV);
    hsv8_.convertTo(hsvFloat_, CV_32F);
    cv::split(hsvFloat_, planes_);
}

}  // namespace qv
