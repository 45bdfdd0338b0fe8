CREATE FUNCTION GetPatientDebt (@PatientID Int, @CheckDate Datetime)
RETURNS numeric(10, 2)
AS
BEGIN
  RETURN dbo.GetPatientPatDebt(@PatientID, @CheckDate) + dbo.GetPatientFizDebt(@PatientID, @CheckDate)
END
