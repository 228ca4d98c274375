#!/bin/sh
# Writes a TUM pair for the alignment example: groundtruth.tum (motion capture of a hand-held camera rig,
# 60 s at 50 Hz) and estimate.tum (a monocular SLAM estimate at 20 Hz, 7 ms after the capture's stamps, in
# a frame of its own: turned by 63° about an inclined axis, shifted, at 0.37 of the true scale, with 3 cm
# of noise and a slow drift). Both on East, North, Up axes with the quaternion qx qy qz qw of the body.
cd "$(dirname "$0")"
awk 'BEGIN {
    srand(33); pi = atan2(0, -1); w = 2 * pi / 30
    print "# timestamp tx ty tz qx qy qz qw" > "groundtruth.tum"
    print "# timestamp tx ty tz qx qy qz qw" > "estimate.tum"
    for (k = 0; k <= 3000; k++) {
        t = 0.02 * k
        truth(t)
        printf "%.6f %.6f %.6f %.6f %.9f %.9f %.9f %.9f\n", t, X, Y, Z, 0, 0, sin(H / 2), cos(H / 2) > "groundtruth.tum"
    }
    # The estimate frame: p_est = Rt * (p - T) / S, R about the axis (0.2, -0.4, 1) by 63 degrees.
    ax = 0.2; ay = -0.4; az = 1; n = sqrt(ax * ax + ay * ay + az * az); ax /= n; ay /= n; az /= n
    a = 1.1; c = cos(a); s = sin(a); v = 1 - c
    r11 = c + ax*ax*v;    r12 = ax*ay*v - az*s; r13 = ax*az*v + ay*s
    r21 = ay*ax*v + az*s; r22 = c + ay*ay*v;    r23 = ay*az*v - ax*s
    r31 = az*ax*v - ay*s; r32 = az*ay*v + ax*s; r33 = c + az*az*v
    # The rotation as a quaternion (w, x, y, z), inverted to turn the body attitude into the estimate frame.
    qw = cos(a / 2); qx = -ax * sin(a / 2); qy = -ay * sin(a / 2); qz = -az * sin(a / 2)
    for (k = 0; k <= 1180; k++) {
        t = 0.507 + 0.05 * k
        truth(t)
        dx = X - 40 + 0.002 * t * t / 36; dy = Y + 25; dz = Z - 3
        ex = (r11 * dx + r21 * dy + r31 * dz) / 0.37 + gauss(0.03)
        ey = (r12 * dx + r22 * dy + r32 * dz) / 0.37 + gauss(0.03)
        ez = (r13 * dx + r23 * dy + r33 * dz) / 0.37 + gauss(0.03)
        # q_est = q_inverse(R) * q_truth, q_truth = (cos(H/2), 0, 0, sin(H/2))
        bw = cos(H / 2); bz = sin(H / 2)
        ow = qw * bw - qz * bz; ox = qx * bw + qy * bz; oy = qy * bw - qx * bz; oz = qw * bz + qz * bw
        printf "%.6f %.6f %.6f %.6f %.9f %.9f %.9f %.9f\n", t, ex, ey, ez, ox, oy, oz, ow > "estimate.tum"
    }
}
function truth(t,   vx, vy) {
    X = 12 * sin(w * t); Y = 6 * sin(2 * w * t); Z = 0.5 + 0.02 * t
    vx = 12 * w * cos(w * t); vy = 12 * w * cos(2 * w * t); H = atan2(vy, vx)
}
function gauss(sigma,   u, v) {
    u = rand(); v = rand(); if (u < 1e-12) u = 1e-12
    return sigma * sqrt(-2 * log(u)) * cos(2 * pi * v)
}'
