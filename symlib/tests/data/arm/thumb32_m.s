@ Thumb-32 forms of the M-profile.
	.syntax unified
	.thumb
	.text
	tt	r0, r1
	ttt	r0, r1
	mrs	r0, PSP
	mrs	r0, PRIMASK
	mrs	r0, CONTROL
	msr	MSP, r0
	msr	BASEPRI, r0
	msr	APSR_nzcvq, r0
