#pragma once

// How far one merged HDR picture is from another of the same scene once the
// two are laid over each other as well as a rigid move allows (a merge that
// aligned its frames may keep a slightly smaller part of the frame, or the
// frame of another exposure). What is left after the best rigid move is what
// no alignment of whole pictures can explain: the double edges of frames
// merged out of register.

#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>
#include <opencv2/video/tracking.hpp>

#include <algorithm>
#include <cmath>
#include <vector>

// Linear luminance (Rec. 709 weights) of a BGR float picture.
inline cv::Mat luminanceOf(const cv::Mat& bgr)
{
    cv::Mat rgb;
    bgr.convertTo(rgb, CV_32FC3);
    cv::Mat luminance;
    cv::transform(rgb, luminance, cv::Matx13f(0.0722f, 0.7152f, 0.2126f));
    return luminance;
}

struct RegistrationResidual {
    bool registered = false;
    double rms = 0.0;      // shown luminance (0..1), after the best rigid move and tone matching
    cv::Mat move;          // 2 x 3: reference inner frame to candidate coordinates
    cv::Mat difference;    // what is left, over the reference's inner frame
};

// `reference` and `candidate`: BGR float radiance maps of one scene, in any
// scale. Compared as a picture shows them (0 black, 1 white) over the
// reference without a `margin` wide border.
inline RegistrationResidual residualAfterRegistration(const cv::Mat& reference, const cv::Mat& candidate,
                                                      int margin = 24, double blurSigma = 2.0)
{
    RegistrationResidual result;
    // As a plain picture shows it: luminance over four times the median
    // (the median a mid grey), clipped to white, gamma 2.2.
    const auto shown = [](const cv::Mat& picture) {
        cv::Mat luminance = luminanceOf(picture);
        std::vector<float> values(luminance.begin<float>(), luminance.end<float>());
        std::nth_element(values.begin(), values.begin() + values.size() / 2, values.end());
        cv::Mat scaled = cv::min(cv::max(luminance / std::max(1e-12f, 4.f * values[values.size() / 2]), 0.0), 1.0);
        cv::Mat encoded;
        cv::pow(scaled, 1.0 / 2.2, encoded);
        return encoded;
    };
    const cv::Mat ref = shown(reference);
    const cv::Mat cand = shown(candidate);
    if (ref.cols <= 2 * margin || ref.rows <= 2 * margin)
        return result;
    const cv::Mat inner = ref(cv::Rect(margin, margin, ref.cols - 2 * margin, ref.rows - 2 * margin)).clone();

    // Start from a crop taken evenly off each side.
    cv::Mat move = (cv::Mat_<float>(2, 3) << 1, 0, margin - (ref.cols - cand.cols) / 2.f, 0, 1,
                    margin - (ref.rows - cand.rows) / 2.f);
    try {
        cv::findTransformECC(inner, cand, move, cv::MOTION_EUCLIDEAN,
                             cv::TermCriteria(cv::TermCriteria::COUNT | cv::TermCriteria::EPS, 200, 1e-7),
                             cv::noArray(), 5);
    } catch (const cv::Exception&) {
        return result;
    }
    cv::Mat laid;
    cv::warpAffine(cand, laid, move, inner.size(), cv::INTER_LINEAR | cv::WARP_INVERSE_MAP, cv::BORDER_REPLICATE);
    // Laying over resamples, which softens every steep edge a little: both
    // are softened alike (a few pixels) so that only edges out of place by
    // more than that are left.
    cv::Mat softInner;
    cv::GaussianBlur(inner, softInner, cv::Size(), blurSigma);
    cv::GaussianBlur(laid, laid, cv::Size(), blurSigma);
    // Merges may render tones differently (each finds its own response
    // curve): the laid-over picture's tones are first matched by rank to
    // the reference's, which leaves the misplaced edges and nothing else.
    cv::Mat matched(laid.size(), CV_32F);
    {
        std::vector<float> refValues(softInner.begin<float>(), softInner.end<float>());
        std::sort(refValues.begin(), refValues.end());
        std::vector<std::pair<float, int>> order;
        order.reserve(laid.total());
        int index = 0;
        for (auto it = laid.begin<float>(); it != laid.end<float>(); ++it)
            order.push_back({*it, index++});
        std::sort(order.begin(), order.end());
        float* out = matched.ptr<float>();
        for (size_t rank = 0; rank < order.size(); ++rank)
            out[order[rank].second] = refValues[rank];
    }
    cv::Mat difference = matched - softInner;
    result.rms = std::sqrt(cv::mean(difference.mul(difference))[0]);
    result.move = move;
    result.difference = difference;
    result.registered = true;
    return result;
}
