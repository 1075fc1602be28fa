// The two outside-program feeds of car data over UDP: ZuzUza (the dashboard feed) and
// RorEvuze (the motion feed).
#pragma once

struct Car;

void ZuzUzaConnect();
void ZuzUzaClose();
int ZuzUzaConnected();
void ZuzUzaSendCar(const Car* car);
void RorEvuzeConnect();
void RorEvuzeClose();
int RorEvuzeConnected();
void RorEvuzeSendCar(const Car* car);
