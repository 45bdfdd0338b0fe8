@DemId INT
