CREATE FUNCTION GetPatientDebt (@PatientID Int)
RETURNS numeric(10, 2)
AS
BEGIN
  RETURN dbo.GetPatientPatDebt(@PatientID) + dbo.GetPatientFizDebt(@PatientID)
END
