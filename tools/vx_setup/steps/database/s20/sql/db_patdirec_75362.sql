update PATDIREC set
    PATDIREC_KIND = case when IsNull(G.TYPE, 0) = 0 then 0 else 1 end,
    PATDIREC_TYPE = case when IsNull(PATDIREC.PATIENTS_ID, 0) = 0 then 1
                         when IsNull(PATDIREC.PLANNING_ID, 0) > 0 and IsNull(PATDIREC.MOTCONSU_ID, 0) = 0 then 2
                         else 0 end
  from PATDIREC
  left join PL_EXAM E on E.PL_EXAM_ID = PATDIREC.PL_EXAM_ID
  left join PL_EX_GR G on G.PL_EX_GR_ID = E.PL_EX_GR_ID
 where PATDIREC.PATDIREC_TYPE is null
   and PATDIREC.PATDIREC_ID BETWEEN :FIRST_VALUE AND :LAST_VALUE
