if exists(select d.PLANNING_ID from deleted d join PLANNING p on p.PLANNING_ID = d.PLANNING_ID where ISNULL(p.PATIENT_ARRIVEE, 0) = 1)
  update p1 set p1.PATIENT_ARRIVEE = 0 from PLANNING p1 join deleted d on p1.PLANNING_ID = d.PLANNING_ID
